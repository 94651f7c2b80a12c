# Runs GameDebug on the sample disc for 60 frames with VQ_AUDIO_WAV set: the capture must be a valid
# 16-bit stereo 48 kHz WAV file holding exactly the game time of those frames, to the sample. Each
# frame lasts the nominal 1/59.94 s, a float (0.016683351), so 60 frames are 48048.05 mixed frames,
# rounded to 48048. The sample's emitters start the chime and the music with the level, so the
# first second of the capture is not silent. Nothing looks at the pictures, so the graphics stand-in
# runs without its raster.
set(wav ${OUT}/capture.wav)
file(MAKE_DIRECTORY ${OUT})
file(REMOVE ${wav})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env VQ_FRAMES=60 VQ_DISC=${DISC} VQ_NAND=${OUT}/nand VQ_ASSERT=abort
          VQ_AUDIO_WAV=${wav} VQ_GX_RASTER=0 ${PROGRAM}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc
  TIMEOUT 500)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${out}\n${err}")
endif()
if(NOT EXISTS ${wav})
  message(FATAL_ERROR "no capture was written:\n${err}")
endif()

set(frames 48048)
math(EXPR data_bytes "${frames} * 4")
math(EXPR file_bytes "${data_bytes} + 44")
file(SIZE ${wav} size)
if(NOT size EQUAL file_bytes)
  message(FATAL_ERROR "the capture holds ${size} bytes, not ${file_bytes} (${frames} stereo frames)")
endif()

# A little-endian 32-bit value as the hex text file(READ ... HEX) gives.
function(le32_hex value out)
  math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 hex)
  string(LENGTH "${hex}" len)
  while(len LESS 8)
    set(hex "0${hex}")
    string(LENGTH "${hex}" len)
  endwhile()
  string(TOLOWER "${hex}" hex)
  string(SUBSTRING "${hex}" 6 2 b0)
  string(SUBSTRING "${hex}" 4 2 b1)
  string(SUBSTRING "${hex}" 2 2 b2)
  string(SUBSTRING "${hex}" 0 2 b3)
  set(${out} "${b0}${b1}${b2}${b3}" PARENT_SCOPE)
endfunction()

math(EXPR riff_bytes "${data_bytes} + 36")
le32_hex(${riff_bytes} riff_hex)
le32_hex(${data_bytes} data_hex)
# RIFF, size, WAVE, "fmt " of 16 bytes: PCM, 2 channels, 48000 Hz, 192000 bytes/s, align 4, 16 bits; "data", size.
set(expected "52494646${riff_hex}57415645666d742010000000010002"
             "0080bb000000ee02000400100064617461${data_hex}")
string(CONCAT expected ${expected})
file(READ ${wav} header LIMIT 44 HEX)
if(NOT header STREQUAL expected)
  message(FATAL_ERROR "unexpected WAV header\n  got      ${header}\n  expected ${expected}")
endif()

# The first second: 48000 stereo frames of 4 bytes.
file(READ ${wav} samples OFFSET 44 LIMIT 192000 HEX)
if(NOT samples MATCHES "[1-9a-f]")
  message(FATAL_ERROR "the first second of the capture of the sample disc is silent")
endif()
