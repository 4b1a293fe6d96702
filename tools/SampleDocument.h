#pragma once

#include <string>
#include <vector>

// The sample document: a few E-size sheets (44 x 34 inches) of synthetic drawings as Group 4 TIFF files,
// put together into a ".zemFR" with folders and a hotspot on the cover sheet that jumps to the floor plan.
struct CSampleOptions {
    int dpi = 200;
};

struct CSampleSheet {
    std::string number;  // "A-101"
    std::string title;   // "Floor Plan"
    std::string folder;  // the folder it sits in, empty for the top level
};

// The sheets in document order.
const std::vector<CSampleSheet>& SampleSheets();

// The file name of a sheet's image beside a document ("Sample.zemFR" gives "Sample_A-101.tif").
std::string SampleImageName(const std::string& documentPath, const CSampleSheet& sheet);

// Writes the images and the document; false with the reason when something could not be written (an
// existing document is then left as it was).
bool MakeSampleDocument(const std::string& documentPath, const CSampleOptions& options, std::string& error);
