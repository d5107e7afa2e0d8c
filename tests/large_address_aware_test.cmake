# cmake -DPROGRAM=dirpeek.exe -P large_address_aware_test.cmake: fails unless
# the program's PE header marks it large address aware
# (IMAGE_FILE_LARGE_ADDRESS_AWARE, 0x0020, in the file header's
# Characteristics), which gives a 32-bit program 4 GiB of address space on
# 64-bit Windows rather than 2.
function(read_le offset length out)
  file(READ "${PROGRAM}" hex OFFSET ${offset} LIMIT ${length} HEX)
  set(value 0)
  math(EXPR last "${length} - 1")
  foreach(i RANGE ${last} 0 -1)
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "${value} * 256 + 0x${byte}")
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

read_le(0 2 mz)
if(NOT mz EQUAL 0x5A4D)
  message(FATAL_ERROR "${PROGRAM}: no MZ header")
endif()
read_le(60 4 pe)  # e_lfanew
read_le(${pe} 4 signature)
if(NOT signature EQUAL 0x4550)
  message(FATAL_ERROR "${PROGRAM}: no PE signature at ${pe}")
endif()
# The signature, then Machine, NumberOfSections, TimeDateStamp,
# PointerToSymbolTable, NumberOfSymbols and SizeOfOptionalHeader: 22 bytes.
math(EXPR at "${pe} + 22")
read_le(${at} 2 characteristics)
math(EXPR aware "${characteristics} & 0x20")
if(NOT aware)
  math(EXPR shown "${characteristics}" OUTPUT_FORMAT HEXADECIMAL)
  message(FATAL_ERROR "${PROGRAM} is not large address aware: Characteristics ${shown}")
endif()
