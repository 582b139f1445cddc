#include "player/ToolbarComponent.h"

ToolbarComponent::ToolbarComponent () = default;

void ToolbarComponent::setPlayer (AudioPlayer* playerToDrive)
{
    player = playerToDrive;
}

void ToolbarComponent::setOutputMode (int mode)
{
    outputMode = mode;
}
