# Writes the source tree's git revision into OUTPUT, touching the file only when it changed.
# A tree without git (an unpacked archive) gets forty zeros.
execute_process(
    COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD
    OUTPUT_VARIABLE build_id
    RESULT_VARIABLE git_result
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
if(NOT git_result EQUAL 0 OR NOT build_id MATCHES "^[0-9a-f]+$")
    set(build_id "0000000000000000000000000000000000000000")
endif()
string(SUBSTRING "${build_id}" 0 40 build_id)

set(content "#include \"app/appidentity.h\"\n\nconst char kBuildId[] = \"${build_id}\";\n")
set(previous "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL content)
    file(WRITE "${OUTPUT}" "${content}")
endif()
