# The layers as the build enforces them: each probe includes one header of another
# layer with the include roots of the layer it stands in for. A layer may use the
# ones it links (common <- labels, common <- widgets <- preview <- app), never the
# others.
set(layer_probes)
function(vennamor_layer_probe name library header expect)
  set(target vennamor_layer_probe_${name})
  add_library(${target} OBJECT EXCLUDE_FROM_ALL layers/probe.cpp)
  target_link_libraries(${target} PRIVATE ${library})
  target_compile_definitions(${target} PRIVATE VENNAMOR_PROBE_HEADER="${header}")
  if(expect STREQUAL "ok")
    set(layer_probes ${layer_probes} ${target}=ok PARENT_SCOPE)
  else()
    set(layer_probes ${layer_probes} ${target}=refused:${header} PARENT_SCOPE)
  endif()
endfunction()

vennamor_layer_probe(labels_common vennamor_labels common/Routine.h ok)
vennamor_layer_probe(preview_common vennamor_preview common/Routine.h ok)
vennamor_layer_probe(preview_widgets vennamor_preview widgets/PictureBox.h ok)
vennamor_layer_probe(app_widgets vennamor_app widgets/Dialogs.h ok)
vennamor_layer_probe(widgets_common vennamor_widgets common/UserChannel.h ok)
vennamor_layer_probe(app_labels vennamor_app labels/LabelSheet.h ok)
vennamor_layer_probe(app_preview vennamor_app preview/PreviewWindow.h ok)
vennamor_layer_probe(labels_preview vennamor_labels preview/PreviewWindow.h refused)
vennamor_layer_probe(labels_app vennamor_labels app/MainWindow.h refused)
vennamor_layer_probe(preview_labels vennamor_preview labels/LabelSheet.h refused)
vennamor_layer_probe(preview_app vennamor_preview app/MainWindow.h refused)
vennamor_layer_probe(common_labels vennamor_common labels/WordApplication.h refused)
vennamor_layer_probe(common_preview vennamor_common preview/PreviewWindow.h refused)
# The label sheet's engine has no window in it: labels/ and common/ see none of the
# widgets, and the widgets see neither the engine nor the windows.
vennamor_layer_probe(labels_widgets vennamor_labels widgets/Dialogs.h refused)
vennamor_layer_probe(common_widgets vennamor_common widgets/PictureBox.h refused)
vennamor_layer_probe(widgets_labels vennamor_widgets labels/LabelSheet.h refused)
vennamor_layer_probe(widgets_preview vennamor_widgets preview/PreviewWindow.h refused)
# The POSIX helpers that the office module links see nothing else of common/.
vennamor_layer_probe(posix_own vennamor_posix common/posix/FileKind.h ok)
vennamor_layer_probe(posix_common vennamor_posix common/Routine.h refused)

add_test(NAME test_layers
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/layers/check_layers.sh ${CMAKE_BINARY_DIR} ${layer_probes})
# The probes are built in the build tree, which one build at a time may use.
set_tests_properties(test_layers PROPERTIES TIMEOUT 300 RESOURCE_LOCK build_tree)

# The label sheet's engine links no Qt Widgets nor PrintSupport: a program linked
# against one of its libraries, with every library on the link line kept, needs
# neither; the office module as built needs neither, and its target links none of
# them. The widgets' own probe shows that the check sees such a link.
set(link_probes)
function(vennamor_link_probe library expect)
  set(target vennamor_link_probe_${library})
  add_executable(${target} EXCLUDE_FROM_ALL layers/link_probe.cpp)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/layers_bin)
  target_link_options(${target} PRIVATE -Wl,--no-as-needed)
  target_link_libraries(${target} PRIVATE ${library})
  set(link_probes ${link_probes} ${target}=${expect} PARENT_SCOPE)
endfunction()
vennamor_link_probe(vennamor_posix clean)
vennamor_link_probe(vennamor_common clean)
vennamor_link_probe(vennamor_labels clean)
vennamor_link_probe(vennamor_widgets widgets)
add_test(NAME test_layers_links
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/layers/check_links.sh ${CMAKE_BINARY_DIR} ${link_probes}
          module=$<TARGET_FILE:vennamor_lo>
          "links=$<TARGET_PROPERTY:vennamor_lo,LINK_LIBRARIES>")
set_tests_properties(test_layers_links PROPERTIES TIMEOUT 300 RESOURCE_LOCK build_tree)
