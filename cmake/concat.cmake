# cmake -DOUT=FILE "-DPARTS=A;B;..." -P concat.cmake: writes the parts one after another to FILE.
set(text "")
foreach(part IN LISTS PARTS)
  file(READ ${part} piece)
  string(APPEND text "${piece}")
endforeach()
file(WRITE ${OUT} "${text}")
