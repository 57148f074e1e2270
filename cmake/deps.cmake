# Third-party libraries.  zlib comes from Debian's libz-mingw-w64-dev; libjpeg,
# libogg and libvorbis are cross-built by scripts/build-deps.sh into a cache
# outside the work tree (JEXAL_DEPS_DIR), so a clean clone does not rebuild them.
set(JEXAL_DEPS_DIR "$ENV{HOME}/.cache/jexal/deps" CACHE PATH "Cross-built third-party libraries")

add_library(jexal_deps INTERFACE)

find_library(ZLIB_STATIC NAMES libz.a z REQUIRED)
target_link_libraries(jexal_deps INTERFACE ${ZLIB_STATIC})

if(EXISTS ${JEXAL_DEPS_DIR}/include)
    target_include_directories(jexal_deps INTERFACE ${JEXAL_DEPS_DIR}/include)
endif()
foreach(lib vorbisfile vorbis ogg jpeg)
    if(EXISTS ${JEXAL_DEPS_DIR}/lib/lib${lib}.a)
        target_link_libraries(jexal_deps INTERFACE ${JEXAL_DEPS_DIR}/lib/lib${lib}.a)
        string(TOUPPER ${lib} LIBUP)
        target_compile_definitions(jexal_deps INTERFACE JEXAL_HAVE_${LIBUP}=1)
    endif()
endforeach()
