/*
 * Defines the start-up switches with their defaults and gives each option value its initial
 * number, with separate opening and endgame values for pieces and the bishop pair.
 */
#include "core/settings.h"

StartupOptions startupOptions;

OptionValue valuePawnOpening{88};
OptionValue valuePawnEndgame{112};
OptionValue valueKnightOpening{338};
OptionValue valueKnightEndgame{352};
OptionValue valueBishopOpening{352};
OptionValue valueBishopEndgame{336};
OptionValue valueRookOpening{484};
OptionValue valueRookEndgame{560};
OptionValue valueQueenOpening{990};
OptionValue valueQueenEndgame{1092};
OptionValue valueBishopPairOpening{52};
OptionValue valueBishopPairEndgame{67};
OptionValue threatLimit{20};
