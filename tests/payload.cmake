# The carried add-in manifest must validate against Microsoft's published
# manifest schemas. They are kept beside the checkout (shared/office-schemas);
# the root schema pulls in the others by bare file name from its own folder.
find_program(XMLLINT_EXECUTABLE xmllint)
set(TOLVI_OFFICE_SCHEMAS ${CMAKE_SOURCE_DIR}/../shared/office-schemas
    CACHE PATH "folder with OfficeAppManifestV1_1.xsd and the schemas it imports")
if(XMLLINT_EXECUTABLE)
  add_test(NAME payload.manifest_schema
           COMMAND ${XMLLINT_EXECUTABLE} --noout --nonet
                   --schema ${TOLVI_OFFICE_SCHEMAS}/OfficeAppManifestV1_1.xsd
                   ${CMAKE_SOURCE_DIR}/payload/manifest.xml)
else()
  # Without the tool the check would pass unseen; make the gap visible instead.
  message(WARNING "xmllint not found (libxml2-utils): the manifest schema test fails")
  add_test(NAME payload.manifest_schema COMMAND ${CMAKE_COMMAND} -E false)
endif()
