# The Ogg Vorbis and MP3 encoders with which the tests and the demo generator write their music
# files. They are pkg-config modules, found through this module so that
# CMAKE_DISABLE_FIND_PACKAGE_AudioEncoders hides them as it hides any other package.
# Gives the target PkgConfig::AUDIO_ENCODERS.
find_package(PkgConfig REQUIRED)
pkg_check_modules(AUDIO_ENCODERS IMPORTED_TARGET vorbisenc vorbis ogg lame)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(AudioEncoders REQUIRED_VARS AUDIO_ENCODERS_LINK_LIBRARIES)
