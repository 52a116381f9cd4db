/*
 * Tests the queries of tetrahedral and hybrid solids against brute-force answers from solid_checks
 * and against hand-counted values. The queries cover adjacencies, the polyhedra and vertices
 * around a vertex or edge, facet and edge lookups by vertices, volumes, barycenters and outward
 * facet normals. The builder tests compute adjacencies for a chosen subset and set or clear one by
 * hand. They also check that the builder created matches the mesh's kind. Adding polyhedra must
 * grow the enabled edge and facet tables together with their attributes.
 */
#include <algorithm>
#include <array>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/mesh/solid_mesh_builder.hpp>

#include "solid_checks.hpp"
#include "solid_fixtures.hpp"

using quarn::EdgeVertices;
using quarn::index_t;
using quarn::local_index_t;
using quarn::NO_ID;
using quarn::Point;
using quarn::PolyhedronFacet;
using quarn::SolidMesh;
using quarn::Vector;
using testing::UnorderedElementsAreArray;

using namespace quarn::test;

TEST( TetrahedralSolid, BoxAdjacenciesMatchSharedFacets )
{
    // Box of 8 unit cubes: a grid of 27 vertices, with 6 tetrahedra per cube.
    auto solid = quarn::test::box_of_tetrahedra( 2 );
    ASSERT_EQ( solid->nb_polyhedra(), 48 );
    ASSERT_EQ( solid->nb_vertices(), 27 );
    EXPECT_EQ(
        solid->type_name(), quarn::TetrahedralSolid< 3 >::type_name_static() );
    compute_adjacencies( *solid );
    expect_consistent_adjacencies( *solid );

    index_t border_facets { 0 };
    for ( index_t p = 0; p < solid->nb_polyhedra(); ++p )
    {
        // Six tetrahedra filling a unit cube have volume 1/6 each.
        EXPECT_NEAR( solid->polyhedron_volume( p ), 1. / 6., 1e-12 );
        for ( local_index_t f = 0; f < 4; ++f )
        {
            // The boolean adds 1 for each border facet.
            border_facets += solid->is_polyhedron_facet_on_border( { p, f } );
            // Facet f is opposite vertex f.
            const auto facet = solid->polyhedron_facet_vertices( { p, f } );
            EXPECT_THAT( facet,
                testing::Not( testing::Contains(
                    solid->polyhedron_vertex( { p, f } ) ) ) );
        }
    }
    // Two triangles on each of the 4 squares of each of the 6 box sides.
    EXPECT_EQ( border_facets, 48 );
}

TEST( TetrahedralSolid, QueriesAroundVerticesMatchBruteForce )
{
    auto solid = quarn::test::box_of_tetrahedra( 2 );
    compute_adjacencies( *solid );
    // The distinct edges, computed once, give each vertex's neighbours by brute force.
    const auto edges = distinct_edges( *solid );
    for ( index_t v = 0; v < solid->nb_vertices(); ++v )
    {
        const auto around = solid->polyhedra_around_vertex( v );
        EXPECT_THAT(
            around, UnorderedElementsAreArray( polyhedra_using( *solid, v ) ) )
            << "vertex " << v;
        std::vector< index_t > neighbours;
        for ( const auto& edge : edges )
        {
            if ( edge[0] == v || edge[1] == v )
            {
                neighbours.push_back( edge[0] == v ? edge[1] : edge[0] );
            }
        }
        EXPECT_THAT( solid->vertices_around_vertex( v ),
            UnorderedElementsAreArray( neighbours ) );
        // Only the box centre (1, 1, 1) is inside.
        EXPECT_EQ( solid->is_vertex_on_border( v ), v != 13 ) << "vertex " << v;
    }
    // 24 of the 48 tetrahedra use the centre.
    EXPECT_EQ( solid->polyhedra_around_vertex( 13 ).size(), 24 );

    // The main diagonal of the first cube is shared by its 6 tetrahedra.
    EXPECT_EQ( solid->polyhedra_around_edge( { 0, 13 } ).size(), 6 );
    // Endpoint order does not matter.
    EXPECT_EQ( solid->polyhedra_around_edge( { 13, 0 } ).size(), 6 );
    // Opposite box corners are not joined by an edge, so nothing lies around them.
    EXPECT_TRUE( solid->polyhedra_around_edge( { 0, 26 } ).empty() );
}

TEST( TetrahedralSolid, FacetAndEdgeLookupsInsideAPolyhedron )
{
    // A single cube of 6 tetrahedra.
    auto solid = quarn::test::box_of_tetrahedra( 1 );
    compute_adjacencies( *solid );
    const auto tetrahedron = solid->polyhedron_vertices( 0 );
    // The three corners other than corner 0, listed from corner 3; since facet f is opposite
    // vertex f, this is facet 0.
    const quarn::PolyhedronFacetVertices facet { tetrahedron[3], tetrahedron[1],
        tetrahedron[2] };
    const auto found = solid->polyhedron_facet_from_vertices( facet, 0 );
    ASSERT_TRUE( found );
    EXPECT_EQ( found->facet_id, 0 );
    // With no polyhedron given, the result may be in any polyhedron sharing the facet, so only its
    // vertex set is checked.
    const auto anywhere = solid->polyhedron_facet_from_vertices( facet );
    ASSERT_TRUE( anywhere );
    EXPECT_THAT( solid->polyhedron_facet_vertices( *anywhere ),
        UnorderedElementsAreArray( facet ) );

    // The result names a facet of polyhedron 0 and an edge index in it; that edge runs from facet
    // vertex edge_id to the next one, wrapping around.
    const auto edge = solid->polyhedron_facet_edge_from_vertices(
        { tetrahedron[2], tetrahedron[0] }, 0 );
    ASSERT_TRUE( edge );
    const auto edge_facet
        = solid->polyhedron_facet_vertices( edge->polyhedron_facet );
    const auto size = edge_facet.size();
    EXPECT_THAT( ( std::vector< index_t > { edge_facet[edge->edge_id],
                     edge_facet[( edge->edge_id + 1 ) % size] } ),
        UnorderedElementsAreArray( { tetrahedron[0], tetrahedron[2] } ) );
    // Vertex 100 is not in the mesh, so both lookups come back empty.
    EXPECT_FALSE( solid->polyhedron_facet_edge_from_vertices(
        { tetrahedron[0], 100 }, 0 ) );
    EXPECT_FALSE( solid->polyhedron_facet_from_vertices(
        { tetrahedron[0], tetrahedron[1], 100 } ) );

    // The geometric tetrahedron keeps the polyhedron's corner order.
    const auto corners = solid->tetrahedron( 0 );
    for ( local_index_t v = 0; v < 4; ++v )
    {
        EXPECT_EQ( corners.vertex( v ), solid->point( tetrahedron[v] ) );
    }
    EXPECT_EQ( solid->edge_barycenter( { tetrahedron[0], tetrahedron[1] } ),
        ( solid->point( tetrahedron[0] ) + solid->point( tetrahedron[1] ) )
            / 2. );
}

TEST( SolidMesh, FacetNormalsPointOutwardOfPositiveElements )
{
    auto tetrahedra = quarn::test::box_of_tetrahedra( 1 );
    auto hybrid = quarn::test::two_hexahedra_and_a_tetrahedron();
    // Both kinds are checked through the common base interface.
    for ( const SolidMesh< 3 >* solid :
        { static_cast< const SolidMesh< 3 >* >( tetrahedra.get() ),
            static_cast< const SolidMesh< 3 >* >( hybrid.get() ) } )
    {
        for ( index_t p = 0; p < solid->nb_polyhedra(); ++p )
        {
            EXPECT_GT( solid->polyhedron_volume( p ), 0 );
            const auto centre = solid->polyhedron_barycenter( p );
            for ( local_index_t f = 0; f < solid->nb_polyhedron_facets( p );
                  ++f )
            {
                // Every facet of a positive element needs a unit normal pointing away from the
                // element: its dot product with the vector from the barycenter to the facet
                // barycenter must be positive.
                const auto normal = solid->polyhedron_facet_normal( { p, f } );
                ASSERT_TRUE( normal );
                EXPECT_NEAR( normal->length(), 1., 1e-12 );
                const Vector< 3 > outward { centre,
                    solid->polyhedron_facet_barycenter( { p, f } ) };
                EXPECT_GT( normal->dot( outward ), 0 )
                    << solid->type_name() << " " << p << " facet " << f;
            }
        }
    }
    // Facet 3 of the cube at x in [1, 2] is its side x = 2.
    const auto side = hybrid->polyhedron_facet_normal( { 1, 3 } );
    ASSERT_TRUE( side );
    // A unit normal along +x.
    EXPECT_NEAR( side->value( 0 ), 1., 1e-12 );
    EXPECT_NEAR( hybrid->polyhedron_volume( 0 ), 1., 1e-12 );
}

TEST( SolidMesh, FlatFacetHasNoNormal )
{
    auto solid = quarn::TetrahedralSolid< 3 >::create();
    auto builder = quarn::TetrahedralSolidBuilder< 3 >::create( *solid );
    // Points 0, 1 and 2 lie on the x axis.
    builder->create_point( Point< 3 > { { 0, 0, 0 } } );
    builder->create_point( Point< 3 > { { 1, 0, 0 } } );
    builder->create_point( Point< 3 > { { 2, 0, 0 } } );
    builder->create_point( Point< 3 > { { 0, 0, 1 } } );
    builder->create_tetrahedron( { 0, 1, 2, 3 } );
    // Facet 3, opposite vertex 3, is made of the three collinear points and so has no normal;
    // facet 2 includes vertex 3 and has one.
    EXPECT_FALSE( solid->polyhedron_facet_normal( { 0, 3 } ) );
    EXPECT_TRUE( solid->polyhedron_facet_normal( { 0, 2 } ) );
}

TEST( HybridSolid, MixesTetrahedraAndHexahedra )
{
    auto solid = quarn::test::two_hexahedra_and_a_tetrahedron();
    EXPECT_EQ( solid->type_name(), "HybridSolid3D" );
    ASSERT_EQ( solid->nb_polyhedra(), 3 );
    EXPECT_EQ( solid->polyhedron_type( 0 ), quarn::PolyhedronType::hexahedron );
    EXPECT_EQ(
        solid->polyhedron_type( 2 ), quarn::PolyhedronType::tetrahedron );
    // Hexahedron facets have 4 vertices and tetrahedron facets 3.
    EXPECT_EQ( solid->nb_polyhedron_vertices( 1 ), 8 );
    EXPECT_EQ( solid->nb_polyhedron_facets( 2 ), 4 );
    EXPECT_EQ( solid->nb_polyhedron_facet_vertices( { 1, 2 } ), 4 );
    EXPECT_EQ( solid->nb_polyhedron_facet_vertices( { 2, 2 } ), 3 );
    // Polyhedron 2 uses vertices 12 to 15.
    EXPECT_THAT( solid->polyhedron_vertices( 2 ),
        testing::ElementsAre( 12, 13, 14, 15 ) );

    compute_adjacencies( *solid );
    expect_consistent_adjacencies( *solid );
    // The cubes meet through facet 3 (x = 1) of the first and facet 5 of
    // the second.
    EXPECT_EQ( solid->polyhedron_adjacent( { 0, 3 } ), 1 );
    const auto across = solid->polyhedron_adjacent_facet( { 0, 3 } );
    ASSERT_TRUE( across );
    EXPECT_EQ( *across, ( PolyhedronFacet { 1, 5 } ) );
    // Facet 5 of the first cube has no neighbour.
    EXPECT_TRUE( solid->is_polyhedron_facet_on_border( { 0, 5 } ) );
    // Vertex 1 belongs to both cubes: 3 edges in each, 2 of them shared along the common face,
    // give 4 neighbours.
    EXPECT_EQ( solid->polyhedra_around_vertex( 1 ).size(), 2 );
    EXPECT_EQ( solid->vertices_around_vertex( 1 ).size(), 4 );
    EXPECT_TRUE( solid->is_vertex_on_border( 1 ) );

    // A hexahedron has 12 edges and 6 facets.
    EXPECT_EQ( solid->polyhedron_edges_vertices( 0 ).size(), 12 );
    EXPECT_EQ( solid->polyhedron_facets_vertices( 0 ).size(), 6 );
    // The mean of the unit cube's corners.
    EXPECT_EQ( solid->polyhedron_barycenter( 0 ),
        ( Point< 3 > { { 0.5, 0.5, 0.5 } } ) );
}

TEST( HybridSolid, PrismsAndPyramidsMeetTheOtherKindsConformally )
{
    auto solid = quarn::test::one_polyhedron_of_each_kind();
    ASSERT_EQ( solid->nb_polyhedra(), 4 );
    EXPECT_EQ( solid->polyhedron_type( 1 ), quarn::PolyhedronType::pyramid );
    EXPECT_EQ( solid->polyhedron_type( 2 ), quarn::PolyhedronType::prism );
    // Expected volume of each polyhedron, in index order 0 to 3.
    const std::array< double, 4 > volumes { 1., 1. / 6, 0.25, 0.35 / 6 };
    for ( index_t p = 0; p < 4; ++p )
    {
        EXPECT_NEAR( solid->polyhedron_volume( p ), volumes[p], 1e-12 ) << p;
        const auto centre = solid->polyhedron_barycenter( p );
        for ( local_index_t f = 0; f < solid->nb_polyhedron_facets( p ); ++f )
        {
            const auto normal = solid->polyhedron_facet_normal( { p, f } );
            ASSERT_TRUE( normal );
            const Vector< 3 > outward { centre,
                solid->polyhedron_facet_barycenter( { p, f } ) };
            EXPECT_GT( normal->dot( outward ), 0 ) << p << " facet " << f;
        }
    }
    // The pyramid's facet 0 is a quad base; the prism's facet 0 is a triangle and its facet 4 a
    // quad.
    EXPECT_EQ( solid->nb_polyhedron_facets( 1 ), 5 );
    EXPECT_EQ( solid->nb_polyhedron_facet_vertices( { 1, 0 } ), 4 );
    EXPECT_EQ( solid->nb_polyhedron_facet_vertices( { 2, 0 } ), 3 );
    EXPECT_EQ( solid->nb_polyhedron_facet_vertices( { 2, 4 } ), 4 );
    // A pyramid has 8 edges and a prism 9.
    EXPECT_EQ( solid->polyhedron_edges_vertices( 1 ).size(), 8 );
    EXPECT_EQ( solid->polyhedron_edges_vertices( 2 ).size(), 9 );

    compute_adjacencies( *solid );
    expect_consistent_adjacencies( *solid );
    // Polyhedron 0 meets the pyramid's quad base and the prism's quad facet 4, and the pyramid
    // meets polyhedron 3 through its facet 1.
    EXPECT_EQ( solid->polyhedron_adjacent_facet( { 0, 1 } ),
        ( PolyhedronFacet { 1, 0 } ) );
    EXPECT_EQ( solid->polyhedron_adjacent_facet( { 0, 3 } ),
        ( PolyhedronFacet { 2, 4 } ) );
    EXPECT_EQ( solid->polyhedron_adjacent_facet( { 1, 1 } ),
        ( PolyhedronFacet { 3, 3 } ) );
    solid->enable_edges();
    // 12 cube edges, 4 up to the apex, 5 more for the prism, 3 for the
    // tetrahedron.
    EXPECT_EQ( solid->edges().nb_edges(), 12 + 4 + 5 + 3 );
}

TEST( SolidMeshBuilder, AdjacenciesOfAListOfPolyhedronsOnly )
{
    auto solid = quarn::test::box_of_tetrahedra( 1 );
    auto builder = quarn::SolidMeshBuilder< 3 >::create( *solid );
    // Tetrahedra whose axis orders differ by swapping two consecutive steps
    // share a facet: 0 (x y z) with 3 (y x z) and with 4 (x z y).
    builder->compute_polyhedron_adjacencies( std::vector< index_t > { 0, 3 } );
    index_t nb_adjacent { 0 };
    for ( local_index_t f = 0; f < 4; ++f )
    {
        // Exactly one facet of 3 must point to 0.
        if ( const auto adjacent = solid->polyhedron_adjacent( { 3, f } ) )
        {
            EXPECT_EQ( adjacent, 0 );
            ++nb_adjacent;
        }
        EXPECT_FALSE( solid->polyhedron_adjacent( { 4, f } ) );
    }
    EXPECT_EQ( nb_adjacent, 1 );
    nb_adjacent = 0;
    for ( local_index_t f = 0; f < 4; ++f )
    {
        // Comparing the optional with 3 counts the facets of 0 whose neighbour is 3.
        nb_adjacent += solid->polyhedron_adjacent( { 0, f } ) == 3;
    }
    EXPECT_EQ( nb_adjacent, 1 );

    // An adjacency can also be set and cleared by hand; a cleared facet counts as border.
    builder->set_polyhedron_adjacent( { 2, 0 }, 5 );
    EXPECT_EQ( solid->polyhedron_adjacent( { 2, 0 } ), 5 );
    builder->unset_polyhedron_adjacent( { 2, 0 } );
    EXPECT_TRUE( solid->is_polyhedron_facet_on_border( { 2, 0 } ) );
}

TEST( SolidMeshBuilder, CreatesTheBuilderOfTheConcreteKind )
{
    auto hybrid = quarn::HybridSolid< 3 >::create();
    auto tetrahedral = quarn::TetrahedralSolid< 3 >::create();
    // The generic factory must return the builder of the mesh's concrete kind, as seen through
    // dynamic_cast.
    EXPECT_NE( dynamic_cast< quarn::HybridSolidBuilder< 3 >* >(
                   quarn::SolidMeshBuilder< 3 >::create( *hybrid ).get() ),
        nullptr );
    EXPECT_NE( dynamic_cast< quarn::TetrahedralSolidBuilder< 3 >* >(
                   quarn::SolidMeshBuilder< 3 >::create( *tetrahedral ).get() ),
        nullptr );
}

TEST( SolidMesh, EnabledEdgesAndFacetsAreTheDistinctOnes )
{
    auto solid = quarn::test::box_of_tetrahedra( 2 );
    EXPECT_FALSE( solid->are_edges_enabled() );
    // Edges and facets must be enabled before use; asking for them earlier throws.
    EXPECT_THROW(
        static_cast< void >( solid->edges() ), quarn::CorvaneException );
    EXPECT_THROW(
        static_cast< void >( solid->facets() ), quarn::CorvaneException );
    solid->enable_edges();
    solid->enable_facets();
    const auto& edges = solid->edges();
    const auto& facets = solid->facets();
    // Counted on the grid: axis edges, one diagonal per square, one per cube.
    EXPECT_EQ( edges.nb_edges(), 54 + 36 + 8 );
    // The 48 tetrahedra have 192 facets; the 48 on the border count once and the other 144 twice,
    // so (192 + 48) / 2 = 120 distinct facets.
    EXPECT_EQ( facets.nb_facets(), ( 4 * 48 + 48 ) / 2 );
    EXPECT_EQ( edges.nb_edges(), distinct_edges( *solid ).size() );
    EXPECT_EQ( facets.nb_facets(), distinct_facets( *solid ).size() );
    // Each attribute manager holds one element per edge or facet.
    EXPECT_EQ( edges.edge_attribute_manager().nb_elements(), edges.nb_edges() );
    EXPECT_EQ(
        facets.facet_attribute_manager().nb_elements(), facets.nb_facets() );

    for ( index_t e = 0; e < edges.nb_edges(); ++e )
    {
        const auto vertices = edges.edge_vertices( e );
        EXPECT_EQ( edges.edge_from_vertices( vertices ), e );
        // The edge lookup ignores endpoint order.
        EXPECT_EQ(
            edges.edge_from_vertices( { vertices[1], vertices[0] } ), e );
    }
    for ( index_t f = 0; f < facets.nb_facets(); ++f )
    {
        auto vertices = facets.facet_vertices( f );
        EXPECT_EQ( vertices.size(), 3 );
        // A reversed facet is still found.
        std::reverse( vertices.begin(), vertices.end() );
        EXPECT_EQ( facets.facet_from_vertices( vertices ), f );
    }
    // Vertices 0 and 26 form no edge and no facet.
    EXPECT_FALSE( edges.edge_from_vertices( { 0, 26 } ) );
    EXPECT_FALSE( facets.facet_from_vertices( { 0, 1, 26 } ) );
}

TEST( SolidMeshBuilder, NewPolyhedraExtendEnabledEdgesAndFacets )
{
    auto solid = quarn::test::two_hexahedra_and_a_tetrahedron();
    solid->enable_edges();
    solid->enable_facets();
    auto& names = solid->edges().edge_attribute_manager();
    auto marks
        = names.find_or_create_attribute< quarn::VariableAttribute, int >(
            "mark", -1 );
    // Marks edge 0 before any polyhedron is added.
    marks->set_value( 0, 7 );
    // 12 + 8 new cube edges + 6 tetrahedron edges; 6 + 5 + 4 facets.
    EXPECT_EQ( solid->edges().nb_edges(), 26 );
    EXPECT_EQ( solid->facets().nb_facets(), 15 );

    auto builder = quarn::HybridSolidBuilder< 3 >::create( *solid );
    const auto apex = builder->create_point( Point< 3 > { { 0, 0, -1 } } );
    // Under the first cube: shares its edges (0, 1) and (0, 3) only.
    builder->create_tetrahedron( { 0, 3, 1, apex } );
    // Of the tetrahedron's 6 edges, (0, 1) and (0, 3) already exist, while (1, 3) and the 3 edges
    // to the apex are new; all 4 of its facets are new.
    EXPECT_EQ( solid->edges().nb_edges(), 26 + 3 + 1 );
    EXPECT_EQ( solid->facets().nb_facets(), 15 + 4 );
    EXPECT_EQ( solid->edges().nb_edges(), distinct_edges( *solid ).size() );
    // The edge attribute grows with the new edges, keeping edge 0's mark and giving each new edge
    // the default -1.
    EXPECT_EQ( marks->size(), solid->edges().nb_edges() );
    EXPECT_EQ( marks->value( 0 ), 7 );
    EXPECT_EQ( marks->value( solid->edges().nb_edges() - 1 ), -1 );
    EXPECT_TRUE( solid->edges().edge_from_vertices( { apex, 3 } ) );
}
