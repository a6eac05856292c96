# Run by cpack once the packages' files are staged: their change logs are
# signed by the packages' Maintainer, however it was given.
file(READ "${CPACK_KV_CHANGELOG}" text)
string(REGEX REPLACE "\n -- [^\n]*  ([^\n]*)\n" "\n -- ${CPACK_PACKAGE_CONTACT}  \\1\n" text "${text}")
set(signed "${CPACK_TOPLEVEL_DIRECTORY}/changelog")
file(WRITE "${signed}" "${text}")
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_DIRECTORY}/*/changelog.gz")
foreach(log ${staged})
  execute_process(COMMAND "${CPACK_KV_GZIP}" -9 -n -c "${signed}" OUTPUT_FILE "${log}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
