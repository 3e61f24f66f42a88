# Fails when a static build of the library defines a global name outside its public API, so
# that a program linking it can never clash with it ("multiple definition of 'foo'").
#   cmake -DNM=<nm> -DLIB=<libsked.a> -P check_globals.cmake
# Allowed: the C API (sked*, pvl_*), the public name tables of skedenums.h, the library's C++
# namespace (sked::, with its guard variables, TLS wrappers and local statics) and members of
# its sked-prefixed record types, and what the
# compiler and the standard library add: instantiations in namespace std and of the
# standard operators new and delete (std, __gnu_cxx), type 'u' statics
# of standard templates, the compiler's DW.ref references and sanitizer instrumentation.
cmake_minimum_required(VERSION 3.25)
if(NOT NM OR NOT EXISTS "${NM}")
  message("SKIPPED: no nm to read the symbol table with")
  return()
endif()
execute_process(COMMAND "${NM}" -g --defined-only "${LIB}"
                OUTPUT_VARIABLE nm_out RESULT_VARIABLE nm_rc ERROR_VARIABLE nm_err)
if(NOT nm_rc EQUAL 0)
  message(FATAL_ERROR "${NM} -g --defined-only ${LIB} failed: ${nm_err}")
endif()
set(public_tables freq_map method_map status_map wd_map)
string(REPLACE "\n" ";" nm_lines "${nm_out}")
set(stray "")
set(seen 0)
foreach(line IN LISTS nm_lines)
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    math(EXPR seen "${seen} + 1")
    if(type STREQUAL "u")
      continue()
    endif()
    if(name MATCHES "^(sked|pvl_)" OR name IN_LIST public_tables)
      continue()
    endif()
    # sked:: names, also as guard variables (_ZGV), TLS wrappers (_ZTW, _ZTH) and local statics (_ZZ).
    if(name MATCHES "^_Z(GV|TW|TH|ZN|ZNK|N|NK)?4sked" OR name MATCHES "^_Z(GV|TW|TH)?(Z)?NK?4sked")
      continue()
    endif()
    # Members of the library's own record types, whose names carry the prefix (skedtimezone_impl).
    if(name MATCHES "^_Z(GV|TW|TH|Z)?NK?[0-9]+sked")
      continue()
    endif()
    # std (St, and the abbreviations Sa Sb Ss Si So Sd) and __gnu_cxx, in any of their forms.
    if(name MATCHES "^_Z(GV|TI|TS|TV|TH|TW)?Z?NK?(S[tabsiod]|9__gnu_cxx)" OR
       name MATCHES "^_ZS[tabsiod]" OR name MATCHES "^_Z(nw|na|dl|da)" OR
       name MATCHES "^(DW\\.ref\\.|__odr_asan|__asan|__ubsan|__sanitizer|__tsan)")
      continue()
    endif()
    list(APPEND stray "${type} ${name}")
  endif()
endforeach()
if(seen EQUAL 0)
  message(FATAL_ERROR "${NM} listed no defined global names in ${LIB}")
endif()
if(stray)
  list(REMOVE_DUPLICATES stray)
  string(REPLACE ";" "\n  " stray_text "${stray}")
  message("${LIB} defines global names outside the public API:\n  ${stray_text}\n"
    "Give them internal linkage (static, an unnamed namespace) or put them in namespace sked.")
  message(FATAL_ERROR "stray global symbols (see above)")
endif()
message(STATUS "${seen} defined global names, all public or in namespace sked")
