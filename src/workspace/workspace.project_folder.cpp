#include "workspace/workspace.hpp"
