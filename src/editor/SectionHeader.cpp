#include "editor/SectionHeader.h"

#include "plugin/Parameters.h"

namespace th
{

SectionHeader::SectionHeader (ThisPluginAudioProcessor& processorToUse)
    : processor (&processorToUse)
{
    addAndMakeVisible (headerBar);
    headerBar.initialise (processorToUse, "VEERLINE", ParameterIds::active);
}

void SectionHeader::resized()
{
    headerBar.setBounds (0, 0, 400, 30);
}

} // namespace th
