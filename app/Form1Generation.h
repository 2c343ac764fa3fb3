#pragma once

class Form2;

// The preview window, created by the first hand-over of a page and kept until the
// program ends; nullptr before that.
Form2* PreviewWindow();
