#pragma once

#include <corvane/model/brep.hpp>

#include "msh_content.hpp"

namespace quarn::detail
{
    // The model a parsed MSH file describes: one component per entity in
    // file order (points, curves, surfaces, volumes become corners, lines,
    // surfaces, blocks), boundary relations from the bounding lists,
    // internal relations from find_msh_embeddings, names from physical
    // groups holding a single entity, and one unique vertex per node used
    // by some element, numbered by increasing node tag.
    [[nodiscard]] BRep build_brep_from_msh( const MshContent& content );
} // namespace quarn::detail
