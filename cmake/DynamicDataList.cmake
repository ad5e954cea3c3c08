# Writes the dynamic list of a shared library: its global data symbols, which
# stay preemptible, as -Bsymbolic-functions leaves them. Not listed, and so
# bound inside the library at link time: its functions, and the vtables and
# type_info objects it defines. Those are copies the compiler emits per
# library anyway. The type names stay listed: type_info objects compare by
# the address of their name first, so every copy must share one name to
# keep dynamic_cast and catch on that fast path. The start looks up far
# fewer symbols.
# Arguments: NM, OBJECTS_FILE (one object per line), OUT.
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${OBJECTS_FILE}" objects)
set(names)
if(objects)
  execute_process(COMMAND "${NM}" --defined-only --extern-only ${objects}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "nm failed on the objects of ${OUT}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  foreach(line IN LISTS lines)
    # "ADDRESS TYPE NAME": functions are T, W and i.
    if(line MATCHES "^[0-9a-f]+ ([A-Za-z]) (.+)$")
      set(type "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      if(NOT type MATCHES "^[TWi]$" AND NOT name MATCHES "^_ZT[VI]")
        list(APPEND names "${name}")
      endif()
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES names)
# A list needs one entry; a name no library defines keeps it valid.
list(PREPEND names norvia_dynamic_list_anchor)
list(JOIN names ";\n  " body)
file(WRITE "${OUT}.new" "{\n  ${body};\n};\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
