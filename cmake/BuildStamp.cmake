# Writes OUT: a translation unit defining the one-line build stamp
# "# Built <UTC date and time> <compiler> <source revision>".
string(TIMESTAMP when "%Y-%m-%dT%H:%M:%SZ" UTC)
execute_process(COMMAND git -C ${SRC} rev-parse --short=12 HEAD
                OUTPUT_VARIABLE rev OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR rev STREQUAL "")
  set(rev "unknown")
endif()
execute_process(COMMAND git -C ${SRC} status --porcelain --untracked-files=no
                OUTPUT_VARIABLE dirty ERROR_QUIET)
if(NOT dirty STREQUAL "")
  set(rev "${rev}-dirty")
endif()
set(text "# Built ${when} ${COMPILER} ${rev}")
set(content "namespace ov::tool {\nextern const char kBuildStamp[];\nconst char kBuildStamp[] = \"${text}\";\n}  // namespace ov::tool\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUT} "${content}")
endif()
