# The AppStream metainfo of the program (its software-centre entry), with this version, installed in share/metainfo.
# The release date is the build's date, or SOURCE_DATE_EPOCH's when set (a package build sets it to its changelog's).
string(TIMESTAMP VL_RELEASE_DATE "%Y-%m-%d" UTC)
set(VL_METAINFO "${CMAKE_BINARY_DIR}/metainfo/example.trevant_audio.velorane.metainfo.xml")
configure_file("${PROJECT_SOURCE_DIR}/resources/example.trevant_audio.velorane.metainfo.xml.in" "${VL_METAINFO}" @ONLY)
install(FILES "${VL_METAINFO}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
