#include "engine/program_state.h"

namespace keldra {

ProgramState State;

}  // namespace keldra
