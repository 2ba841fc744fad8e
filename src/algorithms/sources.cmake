list(APPEND CORE_SOURCES
  ${AREA_DIR}/ResourceLines.h
  ${AREA_DIR}/ResourceLoader.cpp ${AREA_DIR}/ResourceLoader.h
  ${AREA_DIR}/AlgorithmUpload.cpp ${AREA_DIR}/AlgorithmUpload.h
  ${AREA_DIR}/AlgorithmUploadRun.cpp ${AREA_DIR}/AlgorithmUploadRun.h)
# The effect list and the algorithm images, written by tools/make_algorithm_images.py. Full
# paths, so they resolve whichever folder adds them; below resources/ they are compiled in as
# ":/algorithms/...".
set(ALGORITHM_DATA_DIR ${CMAKE_SOURCE_DIR}/resources/algorithms)
list(APPEND CORE_RESOURCES
  ${ALGORITHM_DATA_DIR}/OCTAVE
  ${ALGORITHM_DATA_DIR}/BRUMO_MK3_0008.hex
  ${ALGORITHM_DATA_DIR}/BRUMO_MK3_0009.hex
  ${ALGORITHM_DATA_DIR}/BRUMO_MK3_0010.hex
  ${ALGORITHM_DATA_DIR}/BRUMO_MK3_0011.hex
  ${ALGORITHM_DATA_DIR}/BRUMO_MK3_0012.hex
  ${ALGORITHM_DATA_DIR}/BRUMO_MK3_0013.hex)
