#include "engine/model_table.h"

const model_t kModels[kModelCount] = {
    {"Rirer Odo", 1.0f, 0, 0, 100.0f, 1.0f, 1.0f, 100.0f, 60, 50, 0, 100.0f, 3000.0f},
    {"Rusty Tin", 1.0f, 0, 0, 30.0f, 1.0f, 1.0f, 30.0f, 120, 50, 1, 100.0f, 3000.0f},
    {"Cosmic Interference", 9.0f, 1, 1, 200.0f, 1.0f, 1.0f, 1000.0f, 0, 50, 0, 1000.0f, 8000.0f},
    {"Cosmic Defect", 10.0f, 0, 1, 10.0f, 1.0f, 1.0f, 1000.0f, 0, 50, 0, 1000.0f, 8000.0f},
    {"Pixel Dancer", 40.0f, 6, 2, 10.0f, 1.0f, 30.0f, 400.0f, 0, 50, 0, 100.0f, 1500.0f},
};
