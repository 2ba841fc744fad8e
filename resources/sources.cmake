# The looks: eight style sheets, and the check marks and arrows they draw (each image with a
# double-resolution twin).
list(APPEND GUI_RESOURCES
  styles/STYLE_0.qss styles/STYLE_1.qss styles/STYLE_2.qss styles/STYLE_3.qss
  styles/STYLE_4.qss styles/STYLE_5.qss styles/STYLE_6.qss styles/STYLE_7.qss)
foreach(style_image check arrow_down arrow_up arrow_right)
  foreach(tone light dark)
    list(APPEND GUI_RESOURCES styles/${style_image}_${tone}.png styles/${style_image}_${tone}@2x.png)
  endforeach()
endforeach()
