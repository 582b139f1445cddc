# Compiles the JUCE modules once, into two static libraries:
#   velorane_juce_engine  juce_core, juce_events, juce_data_structures, juce_audio_basics,
#                         juce_audio_formats, juce_audio_devices (no GUI)
#   velorane_juce_gui     juce_graphics, juce_gui_basics, juce_gui_extra, juce_opengl
# Each module's unity source is compiled directly; every target that links one of these libraries
# gets the same configuration macros, so all translation units agree on JUCE's class layouts.

find_package(PkgConfig REQUIRED)
pkg_check_modules(VL_ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(VL_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(VL_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(VL_CODECS REQUIRED IMPORTED_TARGET zlib libpng libjpeg flac vorbisenc vorbisfile vorbis ogg)
pkg_check_modules(VL_JACK REQUIRED IMPORTED_TARGET jack)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)

set(VL_JUCE_CONFIG
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_CHECK_MEMORY_LEAKS=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_APPLICATION_NAME_STRING="Trevant Velorane"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}"
    $<$<CONFIG:Debug>:DEBUG=1>
    $<$<CONFIG:Debug>:_DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)

set(VL_ENGINE_MODULES juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats juce_audio_devices)
set(VL_GUI_MODULES juce_graphics juce_gui_basics juce_gui_extra juce_opengl)

function(vl_module_sources out)
  set(srcs)
  foreach(m ${ARGN})
    list(APPEND srcs "${JUCE_MODULES_DIR}/${m}/${m}.cpp")
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(vl_module_flags out)
  set(defs)
  foreach(m ${ARGN})
    list(APPEND defs JUCE_MODULE_AVAILABLE_${m}=1)
  endforeach()
  set(${out} ${defs} PARENT_SCOPE)
endfunction()

vl_module_sources(_engine_srcs ${VL_ENGINE_MODULES})
vl_module_flags(_engine_flags ${VL_ENGINE_MODULES})
add_library(velorane_juce_engine STATIC ${_engine_srcs})
target_include_directories(velorane_juce_engine SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
target_compile_definitions(velorane_juce_engine PUBLIC ${VL_JUCE_CONFIG} ${_engine_flags})
target_compile_features(velorane_juce_engine PUBLIC cxx_std_17)
target_compile_options(velorane_juce_engine PRIVATE -w)
target_link_libraries(velorane_juce_engine PUBLIC
    PkgConfig::VL_ALSA PkgConfig::VL_CURL PkgConfig::VL_CODECS
    Threads::Threads ${CMAKE_DL_LIBS} rt)
# JACK is opened at run time by JUCE; its headers are all the build needs.
target_include_directories(velorane_juce_engine SYSTEM PRIVATE ${VL_JACK_INCLUDE_DIRS})

vl_module_sources(_gui_srcs ${VL_GUI_MODULES})
vl_module_flags(_gui_flags ${VL_GUI_MODULES})
add_library(velorane_juce_gui STATIC ${_gui_srcs})
target_include_directories(velorane_juce_gui SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
target_compile_definitions(velorane_juce_gui PUBLIC ${_gui_flags})
target_compile_options(velorane_juce_gui PRIVATE -w)
target_link_libraries(velorane_juce_gui PUBLIC velorane_juce_engine PkgConfig::VL_FREETYPE OpenGL::GL)

# juce_osc (UDP socket and OSC parsing for head tracking), in a library of its own: no other module depends on it,
# so the other libraries keep their configuration.
# The module's source comes in through player/OscDatagramParser.cpp, which reaches the module's internal reader.
add_library(velorane_juce_osc STATIC "${CMAKE_SOURCE_DIR}/player/OscDatagramParser.cpp")
target_include_directories(velorane_juce_osc PRIVATE "${CMAKE_SOURCE_DIR}")
target_compile_options(velorane_juce_osc PRIVATE -w)
target_link_libraries(velorane_juce_osc PUBLIC velorane_juce_engine)
