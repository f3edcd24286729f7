# The browser extension packages: one set of sources in extension/, packed
# twice with the manifest of each browser, and carried in the payload tree.

# The packer, run at build time, needs libzip, and so every build does: the
# installer carries its output. The installer itself never links libzip (a Mac
# has none); besides the packer only the tests do.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_executable(packzip scripts/packzip.cc)
target_link_libraries(packzip PRIVATE PkgConfig::LIBZIP)

set(EXT_SRC ${CMAKE_SOURCE_DIR}/extension)
foreach(browser chrome firefox)
  set(zip ${CMAKE_BINARY_DIR}/payload/install/zarqolam-${browser}.zip)
  # The order of the entries in the package.
  set(entries
    background.js=${EXT_SRC}/background.js
    insert.js=${EXT_SRC}/insert.js
    manifest.json=${EXT_SRC}/manifest.${browser}.json
    panel.html=${EXT_SRC}/panel.html
    panel.js=${EXT_SRC}/panel.js
    _locales/uz/messages.json=${EXT_SRC}/_locales/uz/messages.json
    icons/128.png=${EXT_SRC}/icons/128.png
    icons/16.png=${EXT_SRC}/icons/16.png
    icons/32.png=${EXT_SRC}/icons/32.png
    icons/48.png=${EXT_SRC}/icons/48.png)
  set(inputs)
  foreach(pair IN LISTS entries)
    string(REGEX REPLACE "^[^=]*=" "" path "${pair}")
    list(APPEND inputs ${path})
  endforeach()
  add_custom_command(
    OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/payload/install
    COMMAND packzip ${zip} ${entries}
    DEPENDS packzip ${inputs}
    COMMENT "Packing the ${browser} extension"
    VERBATIM)
  list(APPEND CARRIED payload/install/zarqolam-${browser}.zip=${zip})
endforeach()

# The package test packs the sources again and compares bytes with the carried zips.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/tests/extension_zip_test.cc APPEND PROPERTY
  COMPILE_DEFINITIONS "TOLVI_PACKZIP=\"$<TARGET_FILE:packzip>\"")
