/*
 * Builds comparable snapshots of BRep models: each component is numbered by its position in its
 * kind's list, and relations and elements are rewritten with those numbers and with unique vertex
 * indices, so two models built apart compare by value. ModelSnapshotMaker must number all four
 * kinds before relating them, since relate looks numbers up with at(). Elements are recorded last;
 * recording them also fills the point of each unique vertex. expect_same_model compares two
 * snapshots part by part, with a per-axis tolerance for points.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/types/span.h>

#include <gtest/gtest.h>

#include <corvane/model/brep.hpp>

namespace quarn::test
{
    // A model told by positions in its component lists instead of by
    // identifiers, so that two models can be compared: components, names,
    // relations, unique vertices and their points, and every element as
    // the unique vertices of its vertices in order.
    struct ModelSnapshot
    {
        using Relations = std::vector< std::pair< index_t, index_t > >;
        using Elements = std::vector< std::vector< index_t > >;

        // Per kind, the number of components, which is also the position the next one gets.
        std::array< index_t, 4 > nb_components {};
        std::array< std::vector< std::string >, 4 > names;
        // Corner-line, line-surface, surface-block boundaries.
        std::array< Relations, 3 > boundaries;
        // Corner-surface, corner-block, line-surface, line-block,
        // surface-block internal relations.
        std::array< Relations, 5 > internals;
        index_t nb_unique_vertices { 0 };
        // Indexed by unique vertex; an entry no element reaches stays default-constructed.
        std::vector< Point< 3 > > unique_points;
        // Per kind, per component: its elements (corner vertices, line
        // edges, surface polygons, block polyhedra).
        std::array< std::vector< Elements >, 4 > elements;
    };

    class ModelSnapshotMaker
    {
    public:
        // Holds a reference, so the model must outlive the maker.
        explicit ModelSnapshotMaker( const BRep& brep )
            : brep_( brep )
        {
        }

        // Meant for one call: the snapshot is moved out at the end.
        ModelSnapshot make()
        {
            // Corners, lines, surfaces, blocks: this order fixes the kind indices 0 to 3 and must
            // come before any relate call.
            index_kind( brep_.corners(), 0 );
            index_kind( brep_.lines(), 1 );
            index_kind( brep_.surfaces(), 2 );
            index_kind( brep_.blocks(), 3 );
            for ( const auto& line : brep_.lines() )
            {
                relate(
                    brep_.boundaries( line ), line, snapshot_.boundaries[0] );
            }
            for ( const auto& surface : brep_.surfaces() )
            {
                relate( brep_.boundaries( surface ), surface,
                    snapshot_.boundaries[1] );
                relate( brep_.internal_corners( surface ), surface,
                    snapshot_.internals[0] );
                relate( brep_.internal_lines( surface ), surface,
                    snapshot_.internals[2] );
            }
            for ( const auto& block : brep_.blocks() )
            {
                relate(
                    brep_.boundaries( block ), block, snapshot_.boundaries[2] );
                relate( brep_.internal_corners( block ), block,
                    snapshot_.internals[1] );
                relate( brep_.internal_lines( block ), block,
                    snapshot_.internals[3] );
                relate( brep_.internal_surfaces( block ), block,
                    snapshot_.internals[4] );
            }
            // Sorted so that the order in which the model lists relations does not matter; pairs
            // sort by inner component, then outer.
            for ( auto& relations : snapshot_.boundaries )
            {
                std::sort( relations.begin(), relations.end() );
            }
            for ( auto& relations : snapshot_.internals )
            {
                std::sort( relations.begin(), relations.end() );
            }
            snapshot_.nb_unique_vertices = brep_.nb_unique_vertices();
            // Sized before record_elements, which writes points by unique vertex index.
            snapshot_.unique_points.resize( brep_.nb_unique_vertices() );
            record_elements();
            return std::move( snapshot_ );
        }

    private:
        template < typename Range >
        void index_kind( const Range& components, index_t kind )
        {
            for ( const auto& component : components )
            {
                // Positions restart at 0 for each kind; the map is keyed by uuid, which tells
                // components of all kinds apart.
                index_[component.id()] = snapshot_.nb_components[kind]++;
                snapshot_.names[kind].emplace_back( component.name() );
            }
        }

        template < typename Range, typename Component >
        void relate( const Range& inner, const Component& outer,
            ModelSnapshot::Relations& relations )
        {
            for ( const auto& component : inner )
            {
                // at() throws if either component was not numbered by index_kind.
                relations.emplace_back(
                    index_.at( component.id() ), index_.at( outer.id() ) );
            }
        }

        // Returns the unique vertices of the given mesh vertices in their order and stores each
        // one's point, the last write winning; NO_ID entries stay in the element but get no point.
        template < typename Mesh >
        std::vector< index_t > unique_vertices( const ComponentID& component,
            const Mesh& mesh, absl::Span< const index_t > vertices )
        {
            std::vector< index_t > result;
            for ( const auto v : vertices )
            {
                const auto u = brep_.unique_vertex( { component, v } );
                result.push_back( u );
                if ( u != NO_ID )
                {
                    snapshot_.unique_points[u] = mesh.point( v );
                }
            }
            return result;
        }

        void record_elements()
        {
            for ( const auto& corner : brep_.corners() )
            {
                auto& elements = snapshot_.elements[0].emplace_back();
                for ( index_t v = 0; v < corner.mesh().nb_vertices(); ++v )
                {
                    // Each corner vertex is an element of its own, holding one unique vertex.
                    elements.push_back( unique_vertices(
                        corner.component_id(), corner.mesh(), { v } ) );
                }
            }
            for ( const auto& line : brep_.lines() )
            {
                auto& elements = snapshot_.elements[1].emplace_back();
                for ( index_t e = 0; e < line.mesh().nb_edges(); ++e )
                {
                    const auto& edge = line.mesh().edge_vertices( e );
                    elements.push_back( unique_vertices(
                        line.component_id(), line.mesh(), edge ) );
                }
            }
            for ( const auto& surface : brep_.surfaces() )
            {
                auto& elements = snapshot_.elements[2].emplace_back();
                for ( index_t p = 0; p < surface.mesh().nb_polygons(); ++p )
                {
                    const auto polygon = surface.mesh().polygon_vertices( p );
                    elements.push_back( unique_vertices(
                        surface.component_id(), surface.mesh(), polygon ) );
                }
            }
            for ( const auto& block : brep_.blocks() )
            {
                auto& elements = snapshot_.elements[3].emplace_back();
                for ( index_t p = 0; p < block.mesh().nb_polyhedra(); ++p )
                {
                    const auto polyhedron
                        = block.mesh().polyhedron_vertices( p );
                    elements.push_back( unique_vertices(
                        block.component_id(), block.mesh(), polyhedron ) );
                }
            }
        }

        const BRep& brep_;
        ModelSnapshot snapshot_;
        // Component uuid to its position within its kind.
        absl::flat_hash_map< uuid, index_t > index_;
    };

    inline ModelSnapshot snapshot( const BRep& brep )
    {
        return ModelSnapshotMaker { brep }.make();
    }

    // One expectation per part, so that a failure says which part differs.
    // Points may differ by `tolerance` along each axis.
    inline void expect_same_model(
        const BRep& expected, const BRep& actual, double tolerance = 0 )
    {
        const auto a = snapshot( expected );
        const auto b = snapshot( actual );
        EXPECT_EQ( a.nb_components, b.nb_components );
        EXPECT_EQ( a.names, b.names );
        EXPECT_EQ( a.boundaries, b.boundaries );
        EXPECT_EQ( a.internals, b.internals );
        EXPECT_EQ( a.nb_unique_vertices, b.nb_unique_vertices );
        ASSERT_EQ( a.unique_points.size(), b.unique_points.size() );
        index_t nb_moved { 0 };
        // Counts unique vertices that moved along any axis by more than the tolerance; the break
        // counts each vertex once. With the default tolerance 0, points must be exactly equal.
        for ( index_t u = 0; u < a.unique_points.size(); ++u )
        {
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                if ( std::abs( a.unique_points[u].value( axis )
                         - b.unique_points[u].value( axis ) )
                    > tolerance )
                {
                    ++nb_moved;
                    break;
                }
            }
        }
        EXPECT_EQ( nb_moved, 0 ) << "unique vertices moved";
        for ( index_t kind = 0; kind < 4; ++kind )
        {
            // Compared with == because element lists are nested vectors; the message names the
            // kind that differs.
            EXPECT_TRUE( a.elements[kind] == b.elements[kind] )
                << "elements of kind " << kind << " differ";
        }
    }
} // namespace quarn::test
