list(APPEND CORE_SOURCES ${AREA_DIR}/SimulatedBridge.cpp ${AREA_DIR}/SimulatedBridge.h)
