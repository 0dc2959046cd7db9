/*
 * Prepares the processor from an optional state file, then individual option values, then the
 * bypass switch, so a later step overrides an earlier one. The description reads the parameters
 * back from the processor, so it reflects the result only after configuring.
 */
#include "FileRenderer.h"

#include "ParameterText.h"

namespace cli
{

juce::Result FileRenderer::configure (const ParameterTexts& texts)
{
    if (texts.state != juce::File())
    {
        juce::MemoryBlock data;
        if (! texts.state.existsAsFile())
            return juce::Result::fail ("state file '" + texts.state.getFullPathName() + "' does not exist");
        if (! texts.state.loadFileAsData (data) || data.isEmpty())
            return juce::Result::fail ("cannot read state file '" + texts.state.getFullPathName() + "'");

        // setStateInformation returns nothing, so a damaged or foreign file must be caught here to
        // become an error message.
        const auto tree = juce::ValueTree::readFromData (data.getData(), data.getSize());
        if (! tree.isValid() || tree.getType() != getProcessor().getValueTreeState().state.getType())
            return juce::Result::fail ("'" + texts.state.getFullPathName() + "' is not a state saved by qrv Veerline");

        getProcessor().setStateInformation (data.getData(), (int) data.getSize());
    }

    // Stops at the first value that fails; the loaded state and options before it stay applied.
    for (const auto& option : ParameterText::options (getProcessor().getParameterSpecs()))
        if (const auto it = texts.values.find (option.name); ! option.isFlag() && it != texts.values.end())
            if (auto result = ParameterText::apply (parameter (option.id), *option.valueSpec, option.name, it->second); result.failed())
                return result;

    // Normalised 0 means off. Without the flag, the current setting stands, including one from the
    // state file.
    if (texts.bypass)
        parameter (th::ParameterIds::active).setValueNotifyingHost (0.0f);

    return juce::Result::ok();
}

juce::String FileRenderer::describe() const
{
    juce::String description;
    for (const auto& option : ParameterText::options (getProcessor().getParameterSpecs()))
        if (! option.isFlag())
            description << (description.isEmpty() ? "" : ", ") << option.id << " " << parameter (option.id).getCurrentValueAsText();
    // Compares the normalised value, so 0.0 adds the suffix and 1.0 does not.
    if (parameter (th::ParameterIds::active).getValue() < 0.5f)
        description << " (bypassed)";
    return description;
}

} // namespace cli
