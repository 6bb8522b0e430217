# Run by CPack after it has built the library's packages
# (CPACK_POST_BUILD_SCRIPTS, with CPACK_PACKAGE_FILES set): takes out of the
# runtime package the postinst and postrm that CPack writes for every package
# with a shared object in /usr/lib or below, which only call ldconfig. The
# package's ldconfig trigger (activate-noawait ldconfig) already has libc
# run it once per dpkg run, which is what Debian asks of library packages;
# the scripts would run it again, and lintian flags them
# (maintscript-calls-ldconfig). A script that does anything more is kept.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${deb}" NAME)
  if(NOT name MATCHES "^libovqueryid[0-9]+_.*\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb -R ${deb} failed")
  endif()
  set(dropped FALSE)
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(EXISTS "${path}")
      file(READ "${path}" text)
      string(REGEX REPLACE "#![^\n]*\n|set -e\n|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then\n|\tldconfig\n|fi\n|\n" "" rest "${text}")
      if(rest STREQUAL "")
        file(REMOVE "${path}")
        set(dropped TRUE)
      endif()
    endif()
  endforeach()
  if(dropped)
    execute_process(COMMAND dpkg-deb --root-owner-group -b "${tree}" "${deb}" OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dpkg-deb -b ${tree} failed")
    endif()
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
