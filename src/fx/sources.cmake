list(APPEND CORE_SOURCES
  ${AREA_DIR}/standard_parameter.h
  ${AREA_DIR}/assignable_parameter.h
  ${AREA_DIR}/ParameterTable.cpp ${AREA_DIR}/ParameterTable.h
  ${AREA_DIR}/DialMapping.cpp ${AREA_DIR}/DialMapping.h
  ${AREA_DIR}/WordRules.cpp ${AREA_DIR}/WordRules.h
  ${AREA_DIR}/ParameterWriter.cpp ${AREA_DIR}/ParameterWriter.h
  ${AREA_DIR}/FxMessages.cpp ${AREA_DIR}/FxMessages.h
  ${AREA_DIR}/ParameterControls.cpp ${AREA_DIR}/ParameterControls.h
  ${AREA_DIR}/SoundEditor.cpp ${AREA_DIR}/SoundEditor.h
  ${AREA_DIR}/ControlAssignments.cpp ${AREA_DIR}/ControlAssignments.h
  ${AREA_DIR}/NoteCutFilter.cpp ${AREA_DIR}/NoteCutFilter.h)
