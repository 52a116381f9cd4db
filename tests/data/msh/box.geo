// The unit box meshed with tetrahedra, with a few named physical groups:
// groups holding one entity name it, the "sides" group holds four.
SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Physical Volume("domain") = {1};
Physical Surface("bottom") = {5};
Physical Surface("sides") = {1, 2, 3, 4};
Physical Curve("vertical") = {1};
Mesh.MeshSizeMax = 0.2;
Mesh.SaveAll = 1;
