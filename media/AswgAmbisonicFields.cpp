/*
 * Reads the three ASWG ambisonic tags from an iXML text, judges whether a recording carrying them
 * can be played as first-order B-format, and rewrites them for produced files. read takes the
 * first occurrence of each tag, trimmed. judge fills a missing order or normalisation from the
 * format's convention, accepts only 4 channels, and yields AmbiX, AmbiX with n3d, FuMa or a
 * reason. rewriteIXML sets the tags to a target convention, adding them when asked, or strips them
 * for other targets.
 */
#include "media/AswgAmbisonicFields.h"

#include "media/IXMLText.h"

namespace
{
    bool is (const juce::String& value, const char* name)
    {
        return value.equalsIgnoreCase (name);
    }

    /** The ordering and normalisation an "ambisonicFormat" value stands for; false when it names neither
        convention. */
    bool conventionOf (const juce::String& format, juce::String& order, juce::String& norm)
    {
        // The comma operator sets both outputs; they are left untouched when false is returned.
        if (is (format, "AmbiX"))
            order = "ACN", norm = "SN3D";
        else if (is (format, "FuMa"))
            order = "FuMa", norm = "maxN";
        else
            return false;
        return true;
    }

    juce::String shown (const juce::String& value)
    {
        // Empty values appear as none in messages, and others appear quoted.
        return value.isEmpty () ? juce::String ("none") : value.quoted ();
    }
} // namespace

AswgAmbisonicFields AswgAmbisonicFields::read (const juce::String& ixml)
{
    AswgAmbisonicFields fields;
    fields.format = getIXMLTagValue (ixml, "ambisonicFormat", 0).trim ();
    fields.channelOrder = getIXMLTagValue (ixml, "ambisonicChnOrder", 0).trim ();
    fields.normalisation = getIXMLTagValue (ixml, "ambisonicNorm", 0).trim ();
    return fields;
}

AswgAmbisonicFields::Verdict AswgAmbisonicFields::judge (int numChannels) const
{
    Verdict verdict;
    // With none of the three fields, the verdict stays Unknown with an empty reason.
    verdict.present = format.isNotEmpty () || channelOrder.isNotEmpty () || normalisation.isNotEmpty ();
    if (!verdict.present)
        return verdict;

    auto order = channelOrder, norm = normalisation;
    juce::String impliedOrder, impliedNorm;
    // Explicit fields win over the format: a format of AmbiX with a channel order of FuMa keeps
    // FuMa and takes only SN3D.
    if (conventionOf (format, impliedOrder, impliedNorm))
    {
        if (order.isEmpty ())
            order = impliedOrder;
        if (norm.isEmpty ())
            norm = impliedNorm;
    }

    // The channel count is checked after the fields are found present, so the reason can name the
    // count.
    if (numChannels != 4)
    {
        verdict.reason = "its ASWG ambisonic fields describe " + juce::String (numChannels) +
                         " channels; only first order (4 channels) is played";
        return verdict;
    }

    if (is (order, "ACN") && is (norm, "SN3D"))
        verdict.format = AmbiX;
    else if (is (order, "ACN") && is (norm, "N3D"))
        verdict.format = AmbiX, verdict.n3d = true;
    else if (is (order, "FuMa") && (is (norm, "maxN") || is (norm, "FuMa")))
        verdict.format = FuMa;
    else
        verdict.reason = "its ASWG ambisonic fields give channel order " + shown (order) + " with normalisation " +
                         shown (norm) + " (format " + shown (format) +
                         "); only ACN with SN3D or N3D, and FuMa with maxN, are played";
    return verdict;
}

namespace
{
    // The order here matches the values returned by conventionValues.
    const char* const fieldTags[] = {"ambisonicFormat", "ambisonicChnOrder", "ambisonicNorm"};

    /** The three values of a B-format convention, in the order of fieldTags. */
    juce::StringArray conventionValues (FileFormat target)
    {
        if (target == FuMa)
            return {"FuMa", "FuMa", "maxN"};
        return {"AmbiX", "ACN", "SN3D"};
    }

    juce::String aswgElement (FileFormat target)
    {
        const auto values = conventionValues (target);
        juce::String element ("\t<ASWG>\r\n");
        for (int i = 0; i < 3; ++i)
            element << "\t\t<" << fieldTags[i] << ">" << values[i] << "</" << fieldTags[i] << ">\r\n";
        return element << "\t</ASWG>\r\n";
    }
} // namespace

juce::String AswgAmbisonicFields::rewriteIXML (juce::String ixml, FileFormat target, bool describe)
{
    const bool bFormat = target == FuMa || target == AmbiX;
    bool present = false;

    for (int i = 0; i < 3; ++i)
    {
        if (bFormat)
            present = setIXMLTagValue (ixml, fieldTags[i], conventionValues (target)[i], 0) || present;
        else // an element without its closing tag is not removed: stop there
            for (auto before = ixml.length (); removeIXMLElement (ixml, fieldTags[i], 0) && ixml.length () != before;
                 before = ixml.length ())
            {
            }
    }

    // The text is returned as it is for other targets, when any tag was already there, or when
    // describe is false.
    if (!bFormat || present || !describe)
        return ixml;

    if (ixml.trim ().isEmpty ())
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BWFXML>\r\n\t<IXML_VERSION>2.10</IXML_VERSION>\r\n" +
               aswgElement (target) + "</BWFXML>\r\n";

    const auto end = ixml.lastIndexOf ("</BWFXML>");
    // A text with no "</BWFXML>" is returned without the fields being added.
    return end < 0 ? ixml : ixml.replaceSection (end, 0, aswgElement (target));
}
