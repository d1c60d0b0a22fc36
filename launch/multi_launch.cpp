// The multi-window launch; see multi_launch.h. It arrives with instant PLAY
// and the cascade; until then PLAY with several windows starts nothing and
// no multi-window launch is ever in progress.
#include "launch/multi_launch.h"

void PlayMulti() {}
void SuperviseMultiLaunch() {}
void CancelMultiLaunchOnClose() {}
