#pragma once

// The property-list document that holds the preferences file.
class plist
{
};
