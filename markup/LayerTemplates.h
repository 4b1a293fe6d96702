#pragma once

// Layer templates: named sets of layer attributes kept outside any document, in "LayerTemplates.txt" of the
// program folder (a profile-string file). A template is saved from a layer's values and restored as a new
// layer that carries them.

#include <memory>
#include <string>
#include <vector>

class CLayer;

// The program folder's "LayerTemplates.txt".
std::string LayerTemplatesFile();

// The template names in list order.
std::vector<std::string> ReadLayerTemplateNames(const std::string& file);

// Writes the values as the template of that name: a new name (without regard to case) is added to the list,
// and the template's section is written afresh. False when the file could not be written.
bool SaveLayerTemplate(const CLayer& values, const std::string& name, const std::string& file);

// A layer named after the template, carrying its attributes; a key the file lacks leaves the value that a
// new layer has.
std::unique_ptr<CLayer> BuildTemplateLayer(const std::string& name, const std::string& file);

// Takes entry k (1-based) out of the list; the template's section stays in the file.
bool DeleteLayerTemplate(int k, const std::string& file);
