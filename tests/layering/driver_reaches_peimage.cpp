// Must not compile: the installer's driver links no PE code, so the PE
// headers are out of its reach. The layering test builds this and expects
// the include to be refused.
#include "peimage/pe_image.h"
