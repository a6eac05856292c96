// kvlab.gif: the group's lab, backdrop of the sprite scene. The sprites
// fly over the middle of the picture; the floor and the wall keep it busy
// enough that 50 balls read as flying in front of a room.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 6 }

camera { location <0, 1.7, -5.2> look_at <0, 1.35, 0> angle 64 }

light_source { <-3, 4.2, -3.5> color rgb <1.0, 0.95, 0.85> * 1.1 fade_distance 6 fade_power 1 }
light_source { <3.5, 3.5, -2> color rgb <0.55, 0.65, 1.0> * 0.7 shadowless }
light_source { <0, 2.6, 1.4> color rgb <0.3, 1.0, 0.6> * 0.35 shadowless }

// Floor: black and white tiles with a faint mirror.
plane { y, 0
  pigment { checker rgb 0.04 rgb 0.75 scale 0.6 }
  finish { diffuse 0.8 reflection { 0.05, 0.25 } specular 0.3 roughness 0.02 }
}

// Back wall: steel panels with rivets.
#declare Panel = pigment {
  gradient x color_map { [0.00 rgb <0.20, 0.24, 0.32>] [0.04 rgb <0.10, 0.12, 0.17>]
                         [0.06 rgb <0.28, 0.32, 0.42>] [1.00 rgb <0.22, 0.26, 0.35>] }
  scale 1.2
}
plane { -z, -2.4
  texture { pigment { Panel } finish { diffuse 0.7 specular 0.4 roughness 0.05 metallic } }
  texture { pigment { gradient y color_map { [0 rgbt <0,0,0,0.6>] [0.03 rgbt 1] [1 rgbt 1] } scale 0.8 } }
}
plane { x, -3.6 pigment { rgb <0.12, 0.14, 0.2> } finish { diffuse 0.6 } }
plane { -x, -3.6 pigment { rgb <0.12, 0.14, 0.2> } finish { diffuse 0.6 } }
plane { -y, -4.2 pigment { rgb 0.05 } }

// The sign on the wall: glowing letters.
text { ttf "DejaVuSans-Bold.ttf" "KV LAB" 0.08, 0
  pigment { rgb <0.3, 1.0, 0.55> } finish { emission 1.0 diffuse 0 }
  scale 0.62 translate <-1.25, 2.75, 2.32>
}
box { <-1.45, 2.62, 2.34>, <1.45, 3.32, 2.38>
  pigment { rgb 0.02 } finish { specular 0.6 roughness 0.01 reflection 0.1 }
}

// The desk with two terminals.
#declare Screen = pigment {
  gradient y color_map { [0 rgb <0.0, 0.35, 0.15>] [0.5 rgb <0.05, 0.9, 0.35>] [0.55 rgb <0, 0.25, 0.1>] [1 rgb <0.0, 0.35, 0.15>] }
  scale 0.06
}
#macro Terminal(X, Turn)
  union {
    box { <-0.42, 0, -0.36>, <0.42, 0.62, 0.36> pigment { rgb <0.78, 0.74, 0.64> } finish { specular 0.3 } }
    box { <-0.34, 0.08, -0.37>, <0.34, 0.54, -0.36> pigment { Screen } finish { emission 0.9 diffuse 0.1 } }
    box { <-0.5, -0.06, -0.9>, <0.5, 0.0, -0.5> pigment { rgb <0.7, 0.66, 0.58> } }
    rotate y * Turn translate <X, 0.85, 1.2>
  }
#end
box { <-2.3, 0.8, 0.4>, <2.3, 0.85, 2.0> pigment { rgb <0.45, 0.22, 0.08> } finish { specular 0.5 roughness 0.02 reflection 0.08 } }
box { <-2.2, 0, 1.8>, <-2.1, 0.8, 1.9> pigment { rgb 0.2 } }
box { <2.1, 0, 1.8>, <2.2, 0.8, 1.9> pigment { rgb 0.2 } }
Terminal(-1.3, 12)
Terminal(1.3, -12)

// A shelf of chrome balls, cousins of the sprites.
#declare Chrome = finish { ambient 0 diffuse 0.2 reflection 0.7 specular 0.9 roughness 0.003 metallic }
box { <-3.5, 1.9, 1.5>, <-2.3, 1.95, 2.4> pigment { rgb 0.3 } }
sphere { <-3.2, 2.1, 1.9>, 0.15 pigment { rgb <1, 0.4, 0.2> } finish { Chrome } }
sphere { <-2.75, 2.1, 1.9>, 0.15 pigment { rgb <0.3, 0.6, 1> } finish { Chrome } }
box { <2.3, 1.9, 1.5>, <3.5, 1.95, 2.4> pigment { rgb 0.3 } }
sphere { <2.75, 2.1, 1.9>, 0.15 pigment { rgb <0.4, 1, 0.4> } finish { Chrome } }
sphere { <3.2, 2.1, 1.9>, 0.15 pigment { rgb <1, 0.9, 0.3> } finish { Chrome } }

// A column of pipes at each side.
#macro Pipe(X, Z, Colour)
  cylinder { <X, 0, Z>, <X, 4.2, Z>, 0.09 pigment { rgb Colour } finish { specular 0.7 roughness 0.01 reflection 0.15 } }
#end
Pipe(-3.3, 0.3, <0.7, 0.15, 0.1>) Pipe(-3.05, 0.5, <0.8, 0.7, 0.2>)
Pipe(3.3, 0.3, <0.2, 0.3, 0.8>) Pipe(3.05, 0.5, <0.8, 0.7, 0.2>)
