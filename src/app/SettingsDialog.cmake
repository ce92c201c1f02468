# The settings dialog, included from src/app/CMakeLists.txt.
add_library(ds_settings_dialog STATIC ${CMAKE_CURRENT_LIST_DIR}/SettingsDialog.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/SettingsDialog.h)
target_link_libraries(ds_settings_dialog PUBLIC ds_core ds_secrets Qt6::Widgets)
