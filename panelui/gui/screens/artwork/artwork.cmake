# The screens' pictures: a host program draws them at build time into one blob of pixels and the
# source of their descriptors, which becomes part of the screens room.
set(artwork_dir ${CMAKE_CURRENT_LIST_DIR})
set(artwork_out ${CMAKE_CURRENT_BINARY_DIR}/artwork)
file(MAKE_DIRECTORY ${artwork_out})
pkg_check_modules(ARTWORK_FT REQUIRED IMPORTED_TARGET freetype2)

add_library(artwork_raster STATIC ${artwork_dir}/tools/artwork_raster.cpp
                                  ${artwork_dir}/tools/artwork_recipes.cpp)
target_include_directories(artwork_raster PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(artwork_raster PUBLIC PkgConfig::ARTWORK_FT)

add_executable(artwork_gen ${artwork_dir}/tools/artwork_gen.cpp)
target_link_libraries(artwork_gen PRIVATE artwork_raster)

add_custom_command(
  OUTPUT ${artwork_out}/artwork.bin ${artwork_out}/artwork_images.cpp
  COMMAND artwork_gen ${artwork_out}/artwork.bin ${artwork_out}/artwork_images.cpp
  DEPENDS artwork_gen
  COMMENT "Drawing the screen pictures")
# Compiled alone, not with the screens: the object takes in the blob (.incbin), so it must follow
# the blob's own changes, which the file around it need not show.
set_source_files_properties(${artwork_out}/artwork_images.cpp PROPERTIES
                            OBJECT_DEPENDS ${artwork_out}/artwork.bin
                            SKIP_UNITY_BUILD_INCLUSION ON)
target_sources(panelui_gui PRIVATE ${artwork_out}/artwork_images.cpp)

# A PNG contact sheet of all pictures, for looking at them.
add_executable(artwork_sheet ${PROJECT_SOURCE_DIR}/panelui/tools/artwork_sheet.cpp)
target_link_libraries(artwork_sheet PRIVATE panelui_lib artwork_raster lvgl_testkit)
