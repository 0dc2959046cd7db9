# The editor's typeface: Liberation Sans Regular (SIL OFL 1.1), metric-compatible with Arial,
# embedded under the resource name the code asks for ("Arial_ttf").
set(VEERLINE_FONT_STAGING "${CMAKE_BINARY_DIR}/fontdata/Arial.ttf")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/resources/LiberationSans-Regular.ttf" "${VEERLINE_FONT_STAGING}" COPYONLY)
juce_add_binary_data(VeerlineFont
    HEADER_NAME VeerlineBinaryData.h
    NAMESPACE BinaryData
    SOURCES "${VEERLINE_FONT_STAGING}")
