#include "platform/rendering/KRPlayable.h"
