# Fails when an object file of a gauge module would run code when the module
# is loaded: a module variable whose value is not a compile-time constant
# gets an initialiser that start-up code calls, and a Windows module has no
# start-up code to call it. Module variables are declared constinit, so the
# compiler refuses such a value; this holds the object files to it as well.
#
#   cmake -DOBJDUMP=objdump -DMODULE=name "-DOBJECTS=a.o|b.o" -P CheckConstantInit.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
foreach(object ${objects})
  execute_process(COMMAND ${OBJDUMP} -h ${object}
                  OUTPUT_VARIABLE sections ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${MODULE}: cannot read the sections of ${object}: ${errors}")
  endif()
  # Initialisers and finalisers, as ELF and PE objects list them.
  string(REGEX MATCHALL "[ \t]\\.(ctors|dtors|init_array|fini_array|CRT\\$X[CIPT])[^ \t\n]*" found
         "${sections}")
  if(found)
    string(STRIP "${found}" found)
    message(FATAL_ERROR "${MODULE}: ${object} has code to run when the module is loaded "
                        "(${found}): every module variable must be constant-initialised")
  endif()
endforeach()
