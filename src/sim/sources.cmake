# The simulated pedal's protocol engine; main.cpp is built as brumo-pedal-sim by the top level.
list(APPEND CORE_SOURCES ${AREA_DIR}/SimulatedPedal.cpp ${AREA_DIR}/SimulatedPedal.h
  ${AREA_DIR}/SimulatedBootloader.cpp ${AREA_DIR}/SimulatedBootloader.h)
