list(APPEND CORE_SOURCES ${AREA_DIR}/PresetFile.cpp ${AREA_DIR}/PresetFile.h)
