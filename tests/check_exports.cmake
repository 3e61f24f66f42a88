# Compares the dynamic symbols a shared build of the library defines with the pinned list in
# tests/exported_symbols.txt, or rewrites that list (MODE=update).
#   cmake -DNM=<nm> -DLIB=<libsked.so> -DLIST=<exported_symbols.txt> [-DMODE=update] -P check_exports.cmake
# Names that are not ours are left out: type 'u' symbols (static locals of standard-library
# templates, made unique across the process), standard-library template instantiations (the
# library headers give namespace std default visibility; an unoptimised build keeps them out
# of line) and sanitizer instrumentation.
if(NOT NM OR NOT EXISTS "${NM}")
  message("SKIPPED: no nm to read the dynamic symbol table with")
  return()
endif()
execute_process(COMMAND "${NM}" -D --defined-only "${LIB}"
                OUTPUT_VARIABLE nm_out RESULT_VARIABLE nm_rc ERROR_VARIABLE nm_err)
if(NOT nm_rc EQUAL 0)
  message(FATAL_ERROR "${NM} -D --defined-only ${LIB} failed: ${nm_err}")
endif()
string(REPLACE "\n" ";" nm_lines "${nm_out}")
set(exported "")
foreach(line IN LISTS nm_lines)
  if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(NOT type STREQUAL "u" AND
       NOT name MATCHES "^(_ZSt|_ZNSt|_ZNKSt|__odr_asan|__asan|__ubsan|__sanitizer)")
      list(APPEND exported "${name}")
    endif()
  endif()
endforeach()
list(SORT exported)
list(REMOVE_DUPLICATES exported)

if(NOT BUILD_DIR)
  set(BUILD_DIR "<build dir>")
endif()
set(regenerate "cmake --build ${BUILD_DIR} --target update_exported_symbols")

if(MODE STREQUAL "update")
  string(REPLACE ";" "\n" body "${exported}")
  file(WRITE "${LIST}"
    "# Names the shared library exports: every declaration marked SKED_API, nothing else.\n"
    "# The exported_symbols test compares this list with the library's dynamic symbol table.\n"
    "# After adding or removing a public function on purpose, regenerate it with\n"
    "#   cmake --build <build dir> --target update_exported_symbols\n"
    "# and commit the result with the change.\n"
    "${body}\n")
  list(LENGTH exported n)
  message(STATUS "wrote ${n} names to ${LIST}")
  return()
endif()

file(STRINGS "${LIST}" pinned REGEX "^[^#]")
list(SORT pinned)
set(added ${exported})
list(REMOVE_ITEM added ${pinned})
set(missing ${pinned})
list(REMOVE_ITEM missing ${exported})
if(added OR missing)
  foreach(side added missing)
    if(${side})
      string(REPLACE ";" "\n  " ${side}_text "${${side}}")
    else()
      set(${side}_text "(none)")
    endif()
  endforeach()
  # Plain message() keeps the lines as written; FATAL_ERROR would re-wrap them.
  message("The shared library's exports differ from the pinned list ${LIST}\n"
    "Exported but not in the list:\n  ${added_text}\n"
    "In the list but not exported:\n  ${missing_text}\n"
    "If you added, renamed or removed a public function on purpose (declared with SKED_API),\n"
    "regenerate the list and commit tests/exported_symbols.txt with your change:\n"
    "  ${regenerate}\n"
    "Otherwise a public declaration lost its SKED_API, or an internal name gained one.")
  message(FATAL_ERROR "exported symbols differ from tests/exported_symbols.txt (see above)")
endif()
list(LENGTH exported n)
message(STATUS "${n} exported names match ${LIST}")
