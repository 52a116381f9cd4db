// The unit box with tetrahedra graded from 0.05 at one corner to 0.5 at the
// opposite one: a mesh whose longest edges are many times its mean edge.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Physical Volume("domain") = {1};
Mesh.MeshSizeFromPoints = 0;
Mesh.MeshSizeExtendFromBoundary = 0;
Field[1] = MathEval;
Field[1].F = "0.05 + 0.45 * (x + y + z) / 3";
Background Field = 1;
