# gauge_same_floats(TARGET)
#
# Code whose results must be the same bits on every build (the aircraft's
# flight, and what the bench computes from it): every double operation one
# IEEE operation, rounded to double. No contraction into fused
# multiply-adds; on 32-bit x86 the SSE2 unit instead of the x87's extended
# precision, with the stack realigned for it since Windows callers keep
# 4-byte alignment. sqrt is left inline (no errno), so it is the exact
# instruction everywhere.
function(gauge_same_floats target)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-math-errno)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
    target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse -mstackrealign)
  endif()
endfunction()
