# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE).  The Debian
# packages take their summary from the first line of their own description,
# not from the project's one summary for all three.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
