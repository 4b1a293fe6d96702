#pragma once

// All seven property block kinds.
#include "model/library/ActionBlock.h"
#include "model/library/ArcBlock.h"
#include "model/library/EntityBlock.h"
#include "model/library/ImageBlock.h"
#include "model/library/PointListBlock.h"
#include "model/library/TextBlock.h"
