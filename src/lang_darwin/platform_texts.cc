/*
 * Gives a darwin build no replacement rows, leaving the shared texts.
 */
#include "lang/messages_table.h"

namespace tolvi {

std::span<const MessageRow> platformTexts() { return platformRows(TextPlatform::darwin); }

}  // namespace tolvi
