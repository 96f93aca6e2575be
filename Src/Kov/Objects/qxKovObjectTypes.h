// qxKovObjectTypes - the object-type factory and the image search of the text macros
// (CreateObjectOfType, FindFirstIndexedImage and FindImageByIndex, declared with the object
// tree in qxKovObjects4.h).
#pragma once
#include "qxKovObjects4.h"
